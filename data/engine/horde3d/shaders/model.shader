[[PARAMETERS]]
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
float4 ambientCol = {0.25, 0.25, 0.25, 1.0};
sampler2D albedoMap = sampler_state { Address = Wrap; Filter = Trilinear; };
// A car's blob shadow light (blobShadow.material) gives these; no light, no blob.
float4 blobU = {0.0, 0.0, 0.0, 0.0};
float4 blobV = {0.0, 0.0, 0.0, 0.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

context LIGHTING
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_LIGHTING;
	ZWriteEnable = false;
	BlendMode = Add;
}

context BLOBSHADOW
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_BLOBSHADOW;
	ZWriteEnable = false;
	BlendMode = Mult;
}

context SHADOWMAP
{
	VertexShader = compile VS_SHADOWMAP;
	PixelShader = compile FS_SHADOWMAP;
}

context TRANSLUCENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
	ZWriteEnable = false;
	BlendMode = Blend;
}

[[VS_GENERAL]]
// _F01_Skinning: positions and normals follow the model's joints (three rows per joint).
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform mat3 worldNormalMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
#ifdef _F01_Skinning
uniform vec4 skinMatRows[75 * 3];
attribute vec4 joints;
attribute vec4 weights;
#endif
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
#ifdef _FLAG_SHADOWMAP
// The position in each shadow split's clip space and the depth in view: both are linear in the
// world position, so interpolating them is exact, and per pixel they cost more than the rest of
// the lighting.
uniform mat4 viewMat;
uniform mat4 shadowMats[4];
varying vec4 shadowPos[4];
varying float viewDepth;
#endif

void main()
{
	vec4 pos = vec4(vertPos, 1.0);
	vec3 nrm = normal;
#ifdef _F01_Skinning
	vec4 row0 = vec4(0.0), row1 = vec4(0.0), row2 = vec4(0.0);
	for (int i = 0; i < 4; ++i)
	{
		int j = int(joints[i]) * 3;
		row0 += skinMatRows[j] * weights[i];
		row1 += skinMatRows[j + 1] * weights[i];
		row2 += skinMatRows[j + 2] * weights[i];
	}
	pos = vec4(dot(row0, pos), dot(row1, pos), dot(row2, pos), 1.0);
	nrm = vec3(dot(row0.xyz, nrm), dot(row1.xyz, nrm), dot(row2.xyz, nrm));
#endif
	vec4 world = worldMat * pos;
	wsPos = world.xyz;
	wsNormal = normalize(worldNormalMat * nrm);
	texCoords = texCoords0;
#ifdef _FLAG_SHADOWMAP
	for (int k = 0; k < 4; ++k)
		shadowPos[k] = shadowMats[k] * world;
	viewDepth = -(viewMat * world).z;
#endif
	gl_Position = viewProjMat * world;
}

[[VS_SHADOWMAP]]
// Depth only, from the light's view; skinned like the visible pass so shadows follow the joints.
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
#ifdef _F01_Skinning
uniform vec4 skinMatRows[75 * 3];
attribute vec4 joints;
attribute vec4 weights;
#endif

void main()
{
	vec4 pos = vec4(vertPos, 1.0);
#ifdef _F01_Skinning
	vec4 row0 = vec4(0.0), row1 = vec4(0.0), row2 = vec4(0.0);
	for (int i = 0; i < 4; ++i)
	{
		int j = int(joints[i]) * 3;
		row0 += skinMatRows[j] * weights[i];
		row1 += skinMatRows[j + 1] * weights[i];
		row2 += skinMatRows[j + 2] * weights[i];
	}
	pos = vec4(dot(row0, pos), dot(row1, pos), dot(row2, pos), 1.0);
#endif
	gl_Position = viewProjMat * worldMat * pos;
}

[[FS_SHADOWMAP]]
precision highp float;

void main()
{
	gl_FragColor = vec4(1.0);
}

[[FS_AMBIENT]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform vec4 ambientCol;
uniform sampler2D albedoMap;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;

void main()
{
	vec4 albedo = texture2D(albedoMap, texCoords) * matDiffuseCol;
	gl_FragColor = vec4(albedo.rgb * ambientCol.rgb, albedo.a);
}

[[FS_LIGHTING]]
// Point and spot lights attenuate over their range; a light with a cone of 0 (lightDir.w = 1)
// is directional. With _FLAG_SHADOWMAP the light's shadow map darkens what it does not reach.
precision highp float;
uniform vec4 matDiffuseCol;
uniform sampler2D albedoMap;
uniform vec4 lightPos;
uniform vec4 lightDir;
uniform vec3 lightColor;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
#ifdef _FLAG_SHADOWMAP
uniform sampler2D shadowMap;
uniform vec4 shadowSplitDists;
uniform float shadowMapSize;
uniform float shadowBias;
varying vec4 shadowPos[4];
varying float viewDepth;

// This GL has no shadow samplers: the stored depth is compared here, over four taps.
float shadowTerm()
{
	vec4 p;
	if (viewDepth < shadowSplitDists.x)
		p = shadowPos[0];
	else if (viewDepth < shadowSplitDists.y)
		p = shadowPos[1];
	else if (viewDepth < shadowSplitDists.z)
		p = shadowPos[2];
	else if (viewDepth < shadowSplitDists.w)
		p = shadowPos[3];
	else
		return 1.0;
	p.xyz /= p.w;
	float depth = p.z * 0.5 + 0.5 - shadowBias;
	float texel = 1.0 / shadowMapSize;
	float lit = 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(-0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(-0.5, 0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(0.5, 0.5) * texel).r ? 0.25 : 0.0;
	return lit;
}
#endif

void main()
{
	vec3 l;
	float atten = 1.0;
	float spot = 1.0;
	if (lightDir.w >= 1.0)
		l = -lightDir.xyz;
	else
	{
		vec3 toLight = lightPos.xyz - wsPos;
		float dist = length(toLight);
		l = toLight / max(dist, 0.0001);
		// lightPos.w is the range, lightDir.w the cosine of half the cone angle.
		atten = clamp(1.0 - dist / lightPos.w, 0.0, 1.0);
		spot = dot(-l, lightDir.xyz) >= lightDir.w ? 1.0 : 0.0;
	}
	float diffuse = max(dot(normalize(wsNormal), l), 0.0);
#ifdef _FLAG_SHADOWMAP
	diffuse *= shadowTerm();
#endif
	vec4 albedo = texture2D(albedoMap, texCoords) * matDiffuseCol;
	gl_FragColor = vec4(albedo.rgb * lightColor * diffuse * atten * spot, 1.0);
}

[[FS_BLOBSHADOW]]
// A car's blob shadow on this surface (the blob light's material gives its axes).
precision highp float;
#include "utilityLib/blobShadow.glsl"
varying vec3 wsPos;

void main( void )
{
	gl_FragColor = vec4( vec3( 1.0 - blobShadow( wsPos ) ), 1.0 );
}
