[[PARAMETERS]]
// Voxel bodies. Texture coordinates 0 carry the face corner in their integer part and colour data
// in their fraction; texture coordinates 1 carry the rest of the colour and the corner's ambient
// occlusion (1 open, 0 buried). Baked models merge faces of one colour into rectangles whose
// integer parts count the blocks across, so the block's pattern repeats on them (albedoMap wraps).
//   plain colours:                  (red / 256 + u, green / 256 + v), (blue / 256, ao)
//   _F01_ColorTable (palette):      (speed / 16 + u, (frames - 1) / 8 + v), ((index + 0.5) / 1024, ao)
//   _F02_Glass (with the palette):  blended over what is behind, never writes depth; drawn after the
//                                   opaque scene (context GLASS), in the sun without its shadow
//   _F03_Scenery (plain colours):   lit by the environment and fogged, like the track (props,
//                                   background, skydome clouds)
//   _F04_Distant (with _F03):       beyond the sun's shadowed range (the background tiles, the
//                                   farm's hills): no shadow map lookups, and casts no shadow
//   _F05_BlobShadow:                also darkened by a low-detail car's blob shadow (the farm's
//                                   ground)
//   _F06_Lightmap:                  shaded by the farm's two lightmaps (utilityLib/lightmap.glsl)
// albedoMap is sampled across each face (a block's bevel and grain); colorMap is the 1024 x 8
// palette, one column per colour, one row per animation frame.
// Every body takes the sun in the one pass it is drawn in: without shadow maps as part of its light,
// with them (_FLAG_SHADOWMAP) darkened where the sun's map says it is hidden. Bodies that are not
// scenery keep their material's ambient colour instead of the environment's.
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
// A tint of the whole model (debris blocks take their car's colours through it).
float4 diffuseColor = {1.0, 1.0, 1.0, 1.0};
float4 ambientCol = {0.25, 0.25, 0.25, 1.0};
float4 globalTime = {0.0, 0.0, 0.0, 0.0};
// The environment (renderWorldGlobal.material; utilityLib/environment.glsl):
float4 sunDirection = {0.0, -1.0, 0.0, 0.0};
float4 sunColor = {0.0, 0.0, 0.0, 0.0};
float4 lightAmbientBottom = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientTop = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientSideVariance = {0.0, 0.0, 0.0, 0.0};
float4 fogDensity = {0.0, 1.0, 0.0, 0.0};
float4 fogColor = {1.0, 1.0, 1.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Wrap; Filter = Bilinear; };
sampler2D colorMap = sampler_state { Address = Clamp; Filter = None; };
sampler2D lightmap1 = sampler_state { Address = Clamp; Filter = Bilinear; };
sampler2D lightmap2 = sampler_state { Address = Clamp; Filter = Bilinear; };
float4 lightmapFade = {1.0, 0.0, 0.0, 0.0};
float4 lightmapRect = {0.0, 0.0, 1.0, 1.0};

[[CONTEXTS]]
#ifdef _F02_Glass
// Glass is blended over whatever lies behind it, so it is drawn after all that: the pipelines draw
// this context after the opaque scene and the sky.
context GLASS
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
	ZWriteEnable = false;
	BlendMode = Blend;
}
#else
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

#ifndef _F04_Distant
context SHADOWMAP
{
	VertexShader = compile VS_SHADOWMAP;
	PixelShader = compile FS_SHADOWMAP;
}
#endif

#ifdef _F05_BlobShadow
context BLOBSHADOW
{
	VertexShader = compile VS_POSITION;
	PixelShader = compile FS_BLOBSHADOW;
	ZWriteEnable = false;
	BlendMode = Mult;
}
#endif
#endif

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform mat3 worldNormalMat;
uniform vec4 globalTime;
uniform vec4 ambientCol;
uniform vec4 matDiffuseCol;
uniform vec4 diffuseColor;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec2 faceUV;
#ifdef _F01_ColorTable
varying vec3 colorData;
#endif
varying vec3 light;
#include "utilityLib/environment.glsl"
#ifdef _F03_Scenery
varying float fog;
#include "utilityLib/fogVertex.glsl"
#endif
#ifdef _F02_Glass
varying vec3 wsPos;
varying vec3 wsNormal;
#endif
#ifdef _F06_Lightmap
varying vec2 groundXZ;
#endif
#ifdef _FLAG_SHADOWMAP
#define SUN_SHADOW_VERTEX
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	vec2 corner = floor(texCoords0);
	vec2 data = texCoords0 - corner;
	faceUV = corner;
	float ao = texCoords1.y;
#ifdef _F01_ColorTable
	// Speed 1 shows two frames a second; every frame count cycles on its own.
	float speed = floor(data.x * 16.0 + 0.5);
	float frames = floor(data.y * 8.0 + 0.5) + 1.0;
	float frame = mod(floor(globalTime.x * speed * 2.0), frames);
	colorData = vec3(texCoords1.x, (frame + 0.5) / 8.0, 0.0);
#else
	vec3 color = vec3(data, texCoords1.x) * (256.0 / 255.0) * matDiffuseCol.rgb * diffuseColor.rgb;
#endif
	vec4 world = worldMat * vec4(vertPos, 1.0);
	vec3 n = normalize(worldNormalMat * normal);
	// More sky than ground reaches the upper faces; occlusion softens the sun too, so inner
	// corners stay darker in it.
	float sky = 0.8 + 0.2 * n.y;
#ifdef _F03_Scenery
	fog = vertexFog(world.xyz);
	light = environmentAmbient(n) * sky * ao;
#else
	light = ambientCol.rgb * sky * ao;
#endif
#ifdef _FLAG_SHADOWMAP
	sun = environmentSun(n) * (0.4 + 0.6 * ao);
#if !defined(_F04_Distant) && !defined(_F02_Glass)
	shadowCoord = sunShadowCoord(world.xyz, n);
#endif
#else
	light += environmentSun(n) * (0.4 + 0.6 * ao);
#endif
#ifndef _F01_ColorTable
	// A plain colour is the same at every corner of a face, so taken into the light here it
	// interpolates exactly as the colour and the light did apart, with less for each pixel to do.
	light *= color;
#ifdef _FLAG_SHADOWMAP
	sun *= color;
#endif
#endif
#ifdef _F06_Lightmap
	groundXZ = world.xz;
#endif
#ifdef _F02_Glass
	wsPos = world.xyz;
	wsNormal = n;
#endif
	gl_Position = viewProjMat * world;
}

[[VS_POSITION]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
varying vec3 wsPos;

void main()
{
	vec4 world = worldMat * vec4(vertPos, 1.0);
	wsPos = world.xyz;
	gl_Position = viewProjMat * world;
}

[[VS_SHADOWMAP]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;

void main()
{
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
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
uniform vec4 diffuseColor;
uniform vec3 viewerPos;
uniform sampler2D albedoMap;
uniform sampler2D colorMap;
varying vec2 faceUV;
#ifdef _F01_ColorTable
varying vec3 colorData;
#endif
varying vec3 light;
#ifdef _F03_Scenery
varying float fog;
#include "utilityLib/fog.glsl"
#endif
#ifdef _F02_Glass
varying vec3 wsPos;
varying vec3 wsNormal;
#endif
#ifdef _F06_Lightmap
varying vec2 groundXZ;
#include "utilityLib/lightmap.glsl"
#endif
#ifdef _FLAG_SHADOWMAP
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	vec4 surface = texture2D(albedoMap, faceUV);
#ifdef _F01_ColorTable
	vec3 albedo = texture2D(colorMap, colorData.xy).rgb * surface.rgb * matDiffuseCol.rgb * diffuseColor.rgb;
#else
	// The plain colour is in the light already.
	vec3 albedo = surface.rgb;
#endif
#ifdef _F06_Lightmap
	albedo *= lightmapShade(groundXZ);
#endif
#if defined(_FLAG_SHADOWMAP) && (defined(_F04_Distant) || defined(_F02_Glass))
	vec3 lit = albedo * (light + sun);
#elif defined(_FLAG_SHADOWMAP)
	vec3 lit = albedo * (light + sun * sunShadow(shadowCoord));
#else
	vec3 lit = albedo * light;
#endif
#ifdef _F03_Scenery
	lit = applyFog(lit, fog);
#endif
#ifdef _F02_Glass
	// Glass reflects more and lets less through at grazing angles.
	vec3 n = normalize(wsNormal);
	vec3 toEye = normalize(viewerPos - wsPos);
	float grazing = 1.0 - abs(dot(toEye, n));
	float alpha = clamp(surface.a + 0.4 * grazing * grazing, 0.0, 0.95);
	gl_FragColor = vec4(lit + vec3(0.25) * grazing * grazing, alpha);
#else
	gl_FragColor = vec4(lit, 1.0);
#endif
}

[[FS_BLOBSHADOW]]
// A car's blob shadow on this surface (the blob light's material gives its axes).
precision highp float;
#include "utilityLib/blobShadow.glsl"
varying vec3 wsPos;

void main()
{
	gl_FragColor = vec4(vec3(1.0 - blobShadow(wsPos)), 1.0);
}
